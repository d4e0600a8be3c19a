// The message list of a channel or a direct conversation: rows, the message menu, the pins with
// their dialog, deletion after a confirmation and the picture button.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent } from 'react';
import { Copy, ImagePlus, Pin as PinIcon, Trash2 } from 'lucide-react';
import { apiRequest, errorText } from '../core/api';
import { ContextMenu } from '../core/ContextMenu';
import type { MenuItem } from '../core/contextMenu';
import type { ChatMessage, Pin, User } from '../core/protocol';
import { onWindowEvent } from '../core/windowEvents';
import { CHAT_CHANGED_EVENT } from './windowEvents';
import { DeleteDialog } from './DeleteDialog';
import { historyKeyOfScope, markDeleted } from './localStore';
import { messageRights, type RuleContext } from './menuRules';
import { groupBlocks, type MessageBlock } from './messageBlocks';
import { MessageBlockView } from './MessageBlockView';
import { ROW_GUESS_PX, UNDRAWN_CLASS, useDrawnBlocks } from './drawnBlocks';
import type { Author } from './MessageRow';
import { sendChatImage } from './images/prepare';
import { PinsDialog } from './PinsDialog';
import { scopePrefix, usableScope } from './scope';

export const PIN_POLL_MS = 60_000;

export interface ChatMessagesProps {
  messages: ChatMessage[];
  scope: string;
  base: string;
  token: string;
  me: User;
  /** Known people, for the authors' avatars. */
  users?: readonly Author[];
  moderator?: boolean;
  onDeleted: (ids: string[]) => void;
  onError: (text: string) => void;
  onImage: (message: ChatMessage) => void;
}

interface PinsAnswer {
  pins?: Pin[];
  ownCount?: number;
  deletedIds?: string[];
}

export type MessageAction = 'pin' | 'unpin' | 'delete';

interface OpenMenu {
  x: number;
  y: number;
  message: ChatMessage;
  items: MenuItem[];
}

const NO_USERS: readonly Author[] = [];

/** The scope's pins answer; nothing for a scope that names no conversation yet. */
async function requestPins(base: string, scope: string, token: string): Promise<PinsAnswer | null> {
  if (!usableScope(scope)) return null;
  return apiRequest<PinsAnswer>(base, `${scopePrefix(scope)}pins`, token);
}

/** The message blocks of `messages`, cut as the last render cut them. */
function useMessageBlocks(messages: ChatMessage[]): MessageBlock<ChatMessage>[] {
  const [grouped, setGrouped] = useState(() => ({ messages, blocks: groupBlocks<ChatMessage>([], messages) }));
  if (grouped.messages === messages) return grouped.blocks;
  const blocks = groupBlocks(grouped.blocks, messages);
  setGrouped({ messages, blocks });
  return blocks;
}

/** `list`, or the list given before while it holds the same items, so memoised blocks see no change. */
function useSameItems<T>(list: readonly T[]): readonly T[] {
  const [kept, setKept] = useState(list);
  if (kept === list || (kept.length === list.length && kept.every((item, index) => item === list[index]))) return kept;
  setKept(list);
  return list;
}

export function ChatMessages({
  messages, scope, base, token, me, users = NO_USERS, moderator = false, onDeleted, onError, onImage,
}: ChatMessagesProps) {
  const [pins, setPins] = useState<Pin[]>([]);
  const [ownCount, setOwnCount] = useState(0);
  const [pinsOpen, setPinsOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  // Read and set in the same step an action starts, so a second click before the next render is dropped.
  const busyRef = useRef(false);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [confirming, setConfirming] = useState<ChatMessage | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  // The timer and the event listener live as long as a scope and token; they report to the latest owner.
  const owner = useRef({ onDeleted, onError, onImage });
  useLayoutEffect(() => {
    owner.current = { onDeleted, onError, onImage };
  });

  const loadPins = useCallback(() => requestPins(base, scope, token).then(async (answer) => {
    if (!answer) return;
    setPins(answer.pins ?? []);
    setOwnCount(answer.ownCount ?? 0);
    const deleted = answer.deletedIds ?? [];
    if (deleted.length > 0) {
      await markDeleted(me.id, historyKeyOfScope(scope), deleted);
      owner.current.onDeleted(deleted);
    }
  }), [base, me.id, scope, token]);

  // A new scope or token starts with an empty pin list and a closed dialog.
  const loadKey = `${scope}\n${token}`;
  const [loadedKey, setLoadedKey] = useState(loadKey);
  if (loadedKey !== loadKey) {
    setLoadedKey(loadKey);
    setPins([]);
    setPinsOpen(false);
  }

  useEffect(() => {
    let current = true;
    loadPins().catch((failure: unknown) => {
      if (current) owner.current.onError(errorText(failure));
    });
    const quiet = () => void loadPins().catch(() => undefined);
    const stopListening = onWindowEvent(CHAT_CHANGED_EVENT, (detail) => {
      if (detail?.scope === scope) quiet();
    });
    const timer = window.setInterval(quiet, PIN_POLL_MS);
    return () => {
      current = false;
      stopListening();
      window.clearInterval(timer);
    };
  }, [loadPins, scope]);

  function startBusy(): boolean {
    if (busyRef.current) return false;
    busyRef.current = true;
    setBusy(true);
    return true;
  }

  function endBusy(): void {
    busyRef.current = false;
    setBusy(false);
  }

  async function runMessageAction(action: MessageAction, record: ChatMessage | Pin): Promise<void> {
    if (!startBusy()) return;
    try {
      await apiRequest(base, scopePrefix(scope) + action, token, { messageId: record.id, message: record });
      if (action === 'delete') {
        await markDeleted(me.id, historyKeyOfScope(scope), [record.id]);
        owner.current.onDeleted([record.id]);
        setConfirming(null);
      }
      await loadPins();
    } catch (failure) {
      owner.current.onError(errorText(failure));
    } finally {
      endBusy();
    }
  }

  const context: RuleContext = { scope, meId: me.id, moderator, busy, pins };

  function messageMenuItems(message: ChatMessage): MenuItem[] {
    const rights = messageRights(context, message);
    return [
      {
        label: 'Копировать текст', icon: <Copy size={16} />,
        action: () => {
          Promise.resolve()
            .then(() => navigator.clipboard.writeText(message.body))
            .catch((failure: unknown) => owner.current.onError(errorText(failure)));
        },
      },
      {
        label: rights.pinned ? 'Открепить сообщение' : 'Закрепить сообщение', icon: <PinIcon size={16} />,
        disabled: !rights.togglePin,
        action: () => void runMessageAction(rights.pinned ? 'unpin' : 'pin', message),
      },
      { separator: true },
      {
        label: 'Удалить сообщение', icon: <Trash2 size={16} />, danger: true, disabled: !rights.remove,
        action: () => setConfirming(message),
      },
    ];
  }

  function togglePins(): void {
    setPinsOpen((open) => !open);
    loadPins().catch((failure: unknown) => owner.current.onError(errorText(failure)));
  }

  async function sendPicture(event: ChangeEvent<HTMLInputElement>): Promise<void> {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file || !startBusy()) return;
    try {
      owner.current.onImage(await sendChatImage(base, token, scope, file));
    } catch (failure) {
      owner.current.onError(errorText(failure));
    } finally {
      endBusy();
    }
  }

  // The rows are memoised, so they get one menu opener; it builds the items when it opens.
  const itemsOf = useRef(messageMenuItems);
  useLayoutEffect(() => {
    itemsOf.current = messageMenuItems;
  });
  const openMenu = useCallback((message: ChatMessage, x: number, y: number) => setMenu({ message, x, y, items: itemsOf.current(message) }), []);
  const pinnedIds = useMemo(() => new Set(pins.map((pin) => pin.id)), [pins]);
  const blocks = useMessageBlocks(messages);
  const people = useSameItems(users);
  const toolsRef = useRef<HTMLDivElement>(null);
  const drawn = useDrawnBlocks(blocks, toolsRef);

  return (
    <>
      <div className="chat-tools" ref={toolsRef}>
        <button type="button" title="Закреплённые сообщения" onClick={togglePins}>
          <PinIcon size={17} />
          {`Закреплённые · ${pins.length}`}
        </button>
        <button
          type="button" title="Отправить изображение в чат" disabled={busy || !usableScope(scope)}
          onClick={() => fileRef.current?.click()}
        >
          <ImagePlus size={18} />
          Фото
        </button>
        <input ref={fileRef} type="file" hidden accept="image/png,image/jpeg,image/webp" onChange={(event) => void sendPicture(event)} />
        {busy && <small>Сохраняем…</small>}
      </div>
      {blocks.map((block) => (drawn(block) ? (
        <MessageBlockView
          key={block.key} block={block} me={me} users={people} pinnedIds={pinnedIds} base={base} token={token} onMenu={openMenu}
        />
      ) : (
        <div key={block.key} className={UNDRAWN_CLASS} data-key={block.key} style={{ height: block.messages.length * ROW_GUESS_PX }} />
      )))}
      {menu && (
        <ContextMenu
          key={`${menu.message.id}:${menu.x}:${menu.y}`}
          x={menu.x}
          y={menu.y}
          title="Сообщение"
          items={menu.items}
          close={() => setMenu(null)}
        />
      )}
      {pinsOpen && (
        <PinsDialog
          pins={pins} ownCount={ownCount} context={context} base={base} token={token}
          close={() => setPinsOpen(false)} unpin={(pin) => void runMessageAction('unpin', pin)}
        />
      )}
      {confirming && (
        <DeleteDialog
          message={confirming} busy={busy}
          cancel={() => setConfirming(null)} confirm={() => void runMessageAction('delete', confirming)}
        />
      )}
    </>
  );
}
