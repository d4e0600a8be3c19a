// The messages subsystem: the local store of histories and the cached workspace record.
export {
  callLabelsKey, historyKeyOfScope, loadCachedBootstrap, loadHistory, markDeleted, mergeHistory, saveBootstrap, storeGet, storePut,
} from './localStore';
