// What the signed-in user may do with a message or a pin. The rules only mirror the rights the
// client knows; the server decides. Deleting is never widened by a direct conversation.
import type { ChatMessage, Pin } from '../core/protocol';
import { isDirectScope } from './scope';

export interface RuleContext {
  scope: string;
  meId: string;
  /** The `messages` right in the room's community. */
  moderator: boolean;
  busy: boolean;
  pins: readonly Pin[];
}

export interface MessageRights {
  pinned: boolean;
  /** Pin or unpin, whichever applies. */
  togglePin: boolean;
  remove: boolean;
}

export function mayUnpin(context: RuleContext, pin: Pin): boolean {
  return isDirectScope(context.scope) || context.moderator || pin.pinned_by === context.meId;
}

export function messageRights(context: RuleContext, message: ChatMessage): MessageRights {
  const pin = context.pins.find((known) => known.id === message.id);
  const own = message.user_id === context.meId;
  const allowed = isDirectScope(context.scope) || context.moderator || (pin ? pin.pinned_by === context.meId : own);
  return { pinned: pin !== undefined, togglePin: !context.busy && allowed, remove: !context.busy && (context.moderator || own) };
}
