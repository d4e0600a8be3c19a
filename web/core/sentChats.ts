// The user's chat texts between their frame going out and the server's word on them. A frame
// handed to an open socket may die with it unseen by the server, or wait in the connection and
// reach the server once the link is back. So a text whose socket was lost before its echo waits
// for its room's fresh history (the answer to the subscription or join that the next
// authenticated socket sends again) or an echo on that socket. Each frame carries an id of its
// own; a server that keeps it echoes it with the message, which then settles its text whatever
// the body, and answers the same id again with what became of the first: the stored message,
// or word that it was deleted. There a text the history does not hold goes out again under its
// id; from a server without ids only a text the history proves lost goes back to its sender.
import type { ChatMessage, ClientFrame } from './protocol';

export type ChatFrame = Extract<ClientFrame, { type: 'chat.send' }> & { clientId: string };

/** `doubtful`: the text may have been stored (its fate cannot be known). */
export type GiveBack = (doubtful: boolean) => void;

interface SentChat {
  roomId: string;
  frame: ChatFrame;
  /** The id of the newest message of the room seen when the text went out, if any. */
  after: unknown;
  giveBack: GiveBack;
}

/** A fresh id for a text's frame. */
export function newClientId(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

export class SentChats {
  // Went out on the current socket; the echo has not come.
  private waiting: SentChat[] = [];
  // Their socket was lost first; in the order sent.
  private lost: SentChat[] = [];
  // Per room, the id of the newest message the socket brought.
  private newest = new Map<string, unknown>();
  // A message came with the id its sender gave it: the server keeps ids, so a text sent again
  // under its id is stored at most once.
  private serverKeepsIds = false;

  /** `resend` hands a frame to the current socket and says whether it went out. */
  constructor(private readonly ownId: () => string, private readonly resend: (frame: ChatFrame) => boolean) {}

  sent(roomId: string, frame: ChatFrame, giveBack: GiveBack): void {
    this.waiting.push({ roomId, frame, after: this.newest.get(roomId), giveBack });
  }

  /** A message of the room on the current socket: an own text one settles the oldest text it echoes. */
  message(roomId: string, message: ChatMessage): void {
    this.newest.set(roomId, message.id);
    this.learn(message);
    if (!this.ownText(message)) return;
    for (const list of [this.lost, this.waiting]) {
      const index = list.findIndex((chat) => chat.roomId === roomId && this.echoes(message, chat, true));
      if (index >= 0) {
        list.splice(index, 1);
        return;
      }
    }
  }

  /** The server's word that the message a text's id was given to is deleted: the text is settled. */
  deleted(clientId: string): void {
    for (const list of [this.lost, this.waiting]) {
      const index = list.findIndex((chat) => chat.frame.clientId === clientId);
      if (index >= 0) {
        list.splice(index, 1);
        return;
      }
    }
  }

  /**
   * The room's history on the current socket: each lost text of the room that it holds from
   * this user, by its id or, from a server without ids, by its body after what was seen when the
   * text went out, is settled, one message for one text. Where the server keeps ids the others
   * are sent again under their ids, and its answer settles them (a message it deleted meanwhile
   * stays deleted). Elsewhere a history that reaches back to what was seen then proves them
   * lost: they go back, in the order sent; one it no longer reaches goes back as doubtful.
   */
  history(roomId: string, messages: readonly ChatMessage[]): void {
    const last = messages[messages.length - 1];
    if (last !== undefined) this.newest.set(roomId, last.id);
    for (const message of messages) this.learn(message);
    const ofRoom = this.lost.filter((chat) => chat.roomId === roomId);
    if (ofRoom.length === 0) return;
    this.lost = this.lost.filter((chat) => chat.roomId !== roomId);
    const used = new Set<number>();
    const unsettled = ofRoom.filter((chat) => {
      const seen = chat.after === undefined ? -1 : messages.findIndex((message) => message.id === chat.after);
      const index = messages.findIndex((message, at) => !used.has(at) && this.ownText(message) && this.echoes(message, chat, at > seen));
      if (index < 0) return true;
      used.add(index);
      return false;
    });
    for (const chat of unsettled) {
      if (this.serverKeepsIds && this.resend(chat.frame)) {
        this.waiting.push({ ...chat, after: this.newest.get(roomId) });
        continue;
      }
      const reached = chat.after === undefined ? messages.length === 0 : messages.some((message) => message.id === chat.after);
      chat.giveBack(!reached);
    }
  }

  /** The socket is lost: what waits for its echo waits for the rooms' fresh histories. */
  socketLost(): void {
    this.lost.push(...this.waiting);
    this.waiting = [];
  }

  /** The room went: its texts not echoed go back, in the order sent, since no history of it will come. */
  giveBackRoom(roomId: string): void {
    const ofRoom = [...this.lost, ...this.waiting].filter((chat) => chat.roomId === roomId);
    this.lost = this.lost.filter((chat) => chat.roomId !== roomId);
    this.waiting = this.waiting.filter((chat) => chat.roomId !== roomId);
    this.newest.delete(roomId);
    for (const chat of ofRoom) chat.giveBack(false);
  }

  /**
   * No socket will follow (the account was opened elsewhere): every text not echoed goes back,
   * marked as maybe sent, since no history will say whether the server stored it.
   */
  giveBackAll(): void {
    const all = [...this.lost, ...this.waiting];
    this.forget();
    for (const chat of all) chat.giveBack(true);
  }

  /** The session closed: nothing goes back. */
  forget(): void {
    this.waiting = [];
    this.lost = [];
    this.newest.clear();
  }

  private learn(message: ChatMessage): void {
    if (typeof message.client_id === 'string') this.serverKeepsIds = true;
  }

  // By the frame's id where the message carries one; else by the body, where `bodyCounts`.
  private echoes(message: ChatMessage, chat: SentChat, bodyCounts: boolean): boolean {
    if (typeof message.client_id === 'string') return message.client_id === chat.frame.clientId;
    return bodyCounts && message.body === chat.frame.body;
  }

  private ownText(message: ChatMessage): boolean {
    return message.user_id === this.ownId() && !message.image_id;
  }
}
