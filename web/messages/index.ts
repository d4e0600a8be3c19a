// The messages subsystem: the channel chat, the direct conversation, pins and deletion, the
// file routing, and the local store of histories with the cached workspace record.
import type { Subsystem } from '../core/registry';
import { ChannelChat } from './ChannelChat';
import { composeSlice } from './composeSlice';
import { DirectPanel } from './DirectPanel';
import { routeFiles } from './routeFiles';

export {
  callLabelsKey, historyKeyOfScope, loadCachedBootstrap, loadHistory, markDeleted, mergeHistory, saveBootstrap, storeGet, storePut,
} from './localStore';

export const messages: Subsystem = {
  name: 'messages',
  slices: [composeSlice],
  regions: { channelChat: ChannelChat },
  mounts: { directPanel: DirectPanel },
  entries: { files: { routeFiles } },
};
