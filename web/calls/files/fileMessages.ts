// The "file." messages peers exchange, and the guard of each: a field the guard leaves
// unchecked is one the transfers check themselves, as they answer a malformed message.
import { anyFields, type PeerMessageGuards, type PeerMessageOf } from '../../core/channelRoute';

declare module '../../core/channelRoute' {
  interface PeerMessages {
    /** A malformed offer is refused under the id it came with. */
    'file.offer': { id?: unknown; name?: unknown; size?: unknown };
    'file.accept': { id: string; ack?: unknown };
    'file.ack': { id: string; received: number };
    'file.received': { id: string };
    /** Any id ends the peer's accepted transfer, as not whole unless it is that one's. */
    'file.end': { id?: unknown };
    'file.abort': { id?: unknown };
    /**
     * `reason` "replaced": the offer was not answered, a newer one took its place; "failed": the
     * receiver wanted the file but could not take it (its save dialog or its file failed).
     */
    'file.reject': { id?: unknown; reason?: unknown };
  }
}

/** A refusal's reason when the user never answered the offer: a newer one took its place. */
export const REPLACED = 'replaced';
/** A refusal's reason when the receiver accepted but could not open where the file goes. */
export const FAILED = 'failed';
export type RejectReason = typeof REPLACED | typeof FAILED;

export type FileKind = 'file.offer' | 'file.accept' | 'file.ack' | 'file.received' | 'file.end' | 'file.abort' | 'file.reject';

export function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value);
}

export const fileGuards: PeerMessageGuards<FileKind> = {
  'file.offer': anyFields,
  'file.accept': (message): message is PeerMessageOf<'file.accept'> => typeof message.id === 'string',
  'file.ack': (message): message is PeerMessageOf<'file.ack'> => typeof message.id === 'string' && isCount(message.received),
  'file.received': (message): message is PeerMessageOf<'file.received'> => typeof message.id === 'string',
  'file.end': anyFields,
  'file.abort': anyFields,
  'file.reject': anyFields,
};
