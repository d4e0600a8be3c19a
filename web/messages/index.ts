// The messages subsystem: the local store of histories and the cached workspace record.
export {
  historyKeyOfScope, loadCachedBootstrap, loadHistory, markDeleted, mergeHistory, saveBootstrap,
} from './localStore';
