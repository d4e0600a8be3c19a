// The user's chat texts between their frame going out and the server's word on them. A frame
// handed to an open socket may die with it unseen by the server, or wait in the connection and
// reach the server once the link is back. So a text whose socket was lost before its echo waits
// for its room's fresh history (the answer to the subscription or join that the next
// authenticated socket sends again) or an echo on that socket, and only a text neither holds
// from this user goes back to its sender.
import type { ChatMessage } from './protocol';

interface SentChat {
  roomId: string;
  body: string;
  /** The id of the newest message of the room seen when the text went out, if any. */
  after: unknown;
  giveBack: () => void;
}

export class SentChats {
  // Went out on the current socket; the echo has not come.
  private waiting: SentChat[] = [];
  // Their socket was lost first; in the order sent.
  private lost: SentChat[] = [];
  // Per room, the id of the newest message the socket brought.
  private newest = new Map<string, unknown>();

  constructor(private readonly ownId: () => string) {}

  sent(roomId: string, body: string, giveBack: () => void): void {
    this.waiting.push({ roomId, body, after: this.newest.get(roomId), giveBack });
  }

  /** A message of the room on the current socket: an own text one settles the oldest text it echoes. */
  message(roomId: string, message: ChatMessage): void {
    this.newest.set(roomId, message.id);
    if (!this.ownText(message)) return;
    for (const list of [this.lost, this.waiting]) {
      const index = list.findIndex((chat) => chat.roomId === roomId && chat.body === message.body);
      if (index >= 0) {
        list.splice(index, 1);
        return;
      }
    }
  }

  /**
   * The room's history on the current socket: each lost text of the room that it holds from
   * this user, after what was seen when the text went out, is settled, one message for one
   * text; the others go back, in the order sent.
   */
  history(roomId: string, messages: readonly ChatMessage[]): void {
    const last = messages[messages.length - 1];
    if (last !== undefined) this.newest.set(roomId, last.id);
    const ofRoom = this.lost.filter((chat) => chat.roomId === roomId);
    if (ofRoom.length === 0) return;
    this.lost = this.lost.filter((chat) => chat.roomId !== roomId);
    const used = new Set<number>();
    const missing = ofRoom.filter((chat) => {
      // A history that no longer reaches the message seen then holds only later ones.
      const seen = chat.after === undefined ? -1 : messages.findIndex((message) => message.id === chat.after);
      const index = messages.findIndex((message, at) => at > seen && !used.has(at) && this.ownText(message) && message.body === chat.body);
      if (index < 0) return true;
      used.add(index);
      return false;
    });
    for (const chat of missing) chat.giveBack();
  }

  /** The socket is lost: what waits for its echo waits for the rooms' fresh histories. */
  socketLost(): void {
    this.lost.push(...this.waiting);
    this.waiting = [];
  }

  /** No socket will follow (the account was opened elsewhere): every text not echoed goes back. */
  giveBackAll(): void {
    const all = [...this.lost, ...this.waiting];
    this.forget();
    for (const chat of all) chat.giveBack();
  }

  /** The session closed: nothing goes back. */
  forget(): void {
    this.waiting = [];
    this.lost = [];
    this.newest.clear();
  }

  private ownText(message: ChatMessage): boolean {
    return message.user_id === this.ownId() && !message.image_id;
  }
}
