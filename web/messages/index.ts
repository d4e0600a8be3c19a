// The messages subsystem: the local store of histories and the cached workspace record, and
// the chat pictures.
import type { Subsystem } from '../core/registry';
import { isChatPicture } from './images/prepare';
import { routePicture } from './images/routePicture';

export {
  callLabelsKey, historyKeyOfScope, loadCachedBootstrap, loadHistory, markDeleted, mergeHistory, saveBootstrap, storeGet, storePut,
} from './localStore';
export { ChatImage, type ChatImageProps } from './images/ChatImage';
export { isChatPicture, sendChatImage } from './images/prepare';
export { routePicture };

export const messages: Subsystem = {
  name: 'messages',
  // One picture goes to the shown chat; other files are the file transfer's.
  entries: {
    files: {
      routeFiles: (files) => {
        const [file] = files;
        if (files.length === 1 && file !== undefined && isChatPicture(file)) void routePicture(file);
      },
    },
  },
};
