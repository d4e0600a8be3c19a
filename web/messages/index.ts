// The messages subsystem: the channel chat, the direct conversation, pins and deletion, the
// chat pictures, the file routing, and the local store of histories with the cached workspace
// record.
import type { Subsystem } from '../core/registry';
import { ChannelChat } from './ChannelChat';
import { composeSlice } from './composeSlice';
import { DirectPanel } from './DirectPanel';
import { ChatImage } from './images/ChatImage';
import { sendChatImage } from './images/prepare';
import { routePicture } from './images/routePicture';
import { installPictureParts } from './pictureParts';
import { routeFiles } from './routeFiles';

export {
  callLabelsKey, historyKeyOfScope, loadCachedBootstrap, loadHistory, markDeleted, mergeHistory, saveBootstrap, storeGet, storePut,
} from './localStore';
export { showMessages } from './shownList';
export { ChatImage, type ChatImageProps } from './images/ChatImage';
export { isChatPicture, sendChatImage } from './images/prepare';
export { routePicture };

installPictureParts({ send: sendChatImage, View: ChatImage, route: (file) => void routePicture(file) });

export const messages: Subsystem = {
  name: 'messages',
  slices: [composeSlice],
  regions: { channelChat: ChannelChat },
  mounts: { directPanel: DirectPanel },
  entries: { files: { routeFiles } },
};
