// The direct conversation with one user: its history from the local store and the server, the
// messages pushed while it is open, sending, and the call block while a call with that user runs.
import { useEffect, useRef, useState, type DragEvent, type FormEvent } from 'react';
import { MessageSquare, Paperclip, Phone, Send } from 'lucide-react';
import { apiRequest, errorText, pathId } from '../core/api';
import { newClientId } from '../core/sentChats';
import { statusOfText } from '../core/connection';
import { Name } from '../core/Name';
import type { ChatMessage, Contact, RoomPeer, User } from '../core/protocol';
import type { LocalCallState } from '../calls';
import { onWindowEvent } from '../core/windowEvents';
import { DIRECT_MESSAGE_EVENT } from './windowEvents';
import { Avatar, PresenceLabel } from '../communities/people';
import { CallBlock } from './CallBlock';
import { contactCall } from './callBlockModel';
import { MAX_MESSAGE_LENGTH, pasteFiles } from './ChannelChat';
import { ChatMessages } from './ChatMessages';
import { useListEnd } from './listEnd';
import { historyKeyOfScope, loadHistory, markDeleted, mergeHistory } from './localStore';

/** What the conversation shows and does; `DirectPanelRegion` makes it from the store. */
export interface DirectPanelProps {
  base: string;
  token: string;
  me: User;
  user: User;
  contact?: Contact;
  session: LocalCallState | null;
  mic: boolean;
  deafened: boolean;
  sharing: boolean;
  ptt: boolean;
  busy: boolean;
  /** Someone else is in the voice room. */
  connected: boolean;
  mode: string;
  canHelp: boolean;
  controlling: boolean;
  networkStatus: string;
  participants: RoomPeer[];
  peerVolume: (peerId: string) => number;
  setPeerVolume: (peerId: string, volume: number) => void;
  onCall: () => void;
  onEnd: () => void;
  onMic: () => void;
  onDeafen: () => void;
  onShare: () => void;
  onFile: () => void;
  onFiles: (files: File[]) => void;
  onHelp: () => void;
  onAdd: () => void;
  onPTT: (pressed: boolean) => void;
  onError: (text: string) => void;
}

export const FILE_NEEDS_CALL = 'Прикрепить файл: нужен активный звонок';

const historyKey = (conversationId: string) => historyKeyOfScope(`direct:${conversationId}`);

export function DirectPanel(props: DirectPanelProps) {
  const { base, token, me, user, contact, onError } = props;
  const [conversationId, setConversationId] = useState('');
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [draft, setDraft] = useState('');
  const [loading, setLoading] = useState(true);
  const [sending, setSending] = useState(false);
  // An Enter pressed during a send, carried out once that send has arrived.
  const queued = useRef(false);
  // The text whose send failed, with its id: sent again unchanged, it goes under the same id, so
  // a server that stored it before the answer was lost answers with that message.
  const unsent = useRef<{ body: string; clientId: string } | null>(null);
  const endRef = useListEnd(messages);
  // Which conversation is open now, for results that arrive after a switch.
  const openId = useRef('');
  const onErrorRef = useRef(onError);
  useEffect(() => {
    onErrorRef.current = onError;
  });

  // Another user, account, server or token opens the conversation anew from a reset.
  const openKey = [base, token, me.id, user.id].join('\n');
  const [openedKey, setOpenedKey] = useState(openKey);
  if (openedKey !== openKey) {
    setOpenedKey(openKey);
    setLoading(true);
    setConversationId('');
    setMessages([]);
    setDraft('');
  }

  useEffect(() => {
    let cancelled = false;
    openId.current = '';
    queued.current = false;
    unsent.current = null;
    void (async () => {
      try {
        const { id } = await apiRequest<{ id?: unknown }>(base, `/api/direct/${pathId(user.id)}`, token, {});
        if (cancelled) return;
        if (typeof id !== 'string' || id === '') throw new Error('Некорректный ответ сервера');
        setConversationId(id);
        openId.current = id;
        const stored = await loadHistory(me.id, historyKey(id));
        if (!cancelled) setMessages(stored);
        const answer = await apiRequest<{ messages?: ChatMessage[] }>(base, `/api/direct/${pathId(id)}/messages`, token);
        const merged = await mergeHistory(me.id, historyKey(id), answer.messages ?? []);
        if (!cancelled) setMessages(merged);
      } catch (failure) {
        if (!cancelled) onErrorRef.current(errorText(failure));
      } finally {
        if (!cancelled) setLoading(false);
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [base, me.id, token, user.id]);

  useEffect(() => onWindowEvent(DIRECT_MESSAGE_EVENT, (message) => {
    if (conversationId === '' || message?.call_id !== conversationId) return;
    void mergeHistory(me.id, historyKey(conversationId), [message]).then((merged) => {
      if (openId.current === conversationId) setMessages(merged);
    }, () => undefined);
  }), [conversationId, me.id]);

  async function send(event?: FormEvent<HTMLFormElement>): Promise<void> {
    event?.preventDefault();
    const id = conversationId;
    const body = draft.trim();
    if (id === '' || body === '') return;
    if (sending) {
      queued.current = true;
      return;
    }
    setSending(true);
    const clientId = unsent.current?.body === body ? unsent.current.clientId : newClientId();
    unsent.current = { body, clientId };
    try {
      const answer = await apiRequest<{ message?: ChatMessage; deletedId?: string }>(
        base, `/api/direct/${pathId(id)}/messages`, token, { body, clientId },
      );
      if (unsent.current?.clientId === clientId) unsent.current = null;
      // Stored before, and deleted since: it stays deleted.
      const merged = typeof answer.deletedId === 'string'
        ? await markDeleted<ChatMessage>(me.id, historyKey(id), [answer.deletedId])
        : await mergeHistory(me.id, historyKey(id), answer.message ? [answer.message] : []);
      if (openId.current === id) {
        setMessages(merged);
        // The field stays editable during a send: the sent text leaves it and what was typed
        // after it stays, so the next Enter does not send it again. A field changed in the
        // sent part is the user's new text and stays whole.
        setDraft((current) => (current.startsWith(draft) ? current.slice(draft.length) : current));
      }
    } catch (failure) {
      queued.current = false;
      onErrorRef.current(errorText(failure));
    } finally {
      setSending(false);
    }
  }

  // The queued Enter sends what the field holds after the sent text left it; after a failed send
  // the field keeps both texts and the user decides.
  useEffect(() => {
    if (!queued.current || sending) return;
    queued.current = false;
    void send();
  });

  function mergeOwnPicture(message: ChatMessage): void {
    const id = conversationId;
    void mergeHistory(me.id, historyKey(id), [message]).then((merged) => {
      if (openId.current === id) setMessages(merged);
    }, () => undefined);
  }

  function removeDeleted(ids: string[]): void {
    const gone = new Set(ids);
    setMessages((list) => list.filter((message) => !gone.has(message.id)));
  }

  const onDragOver = (event: DragEvent<HTMLElement>) => {
    if (Array.from(event.dataTransfer.types).includes('Files')) event.preventDefault();
  };
  const onDrop = (event: DragEvent<HTMLElement>) => {
    const files = Array.from(event.dataTransfer.files);
    if (files.length === 0) return;
    event.preventDefault();
    props.onFiles(files);
  };

  const call = contactCall(props.session, user);
  return (
    <section className={call ? 'direct-panel with-call' : 'direct-panel'} onDragOver={onDragOver} onDrop={onDrop}>
      <div className="direct-heading">
        <Avatar user={contact ?? user} />
        <Name bold text={user.username} />
        <PresenceLabel contact={contact ?? {}} connection={statusOfText(props.networkStatus)} />
        <button type="button" title={`Позвонить ${user.username}`} disabled={props.session !== null || props.busy} onClick={props.onCall}>
          <Phone size={21} />
        </button>
      </div>
      {call && <CallBlock {...props} call={call} />}
      <div className="direct-history">
        <div className="direct-intro">
          <MessageSquare size={36} />
          <h2>{user.username}</h2>
          <p>Начало вашей личной переписки. На сервере — последние 10 дней; прочитанное сохраняется на устройстве.</p>
        </div>
        {loading && <p>Загружаем сообщения…</p>}
        <ChatMessages
          key={conversationId}
          messages={messages}
          scope={conversationId === '' ? '' : `direct:${conversationId}`}
          base={base}
          token={token}
          me={me}
          users={[contact ?? user, ...props.participants]}
          onDeleted={removeDeleted}
          onError={onError}
          onImage={mergeOwnPicture}
        />
        <div ref={endRef} />
      </div>
      <form className="compose" onSubmit={(event) => void send(event)} onPaste={(event) => pasteFiles(event, props.onFiles)}>
        {/* A file goes only to a peer of a call: outside one the dialog would have nobody to send to. */}
        <button type="button" title={call ? 'Прикрепить файл' : FILE_NEEDS_CALL} disabled={!call} onClick={props.onFile}>
          <Paperclip size={20} />
        </button>
        <input
          aria-label="Личное сообщение"
          placeholder={`Написать @${user.username}`}
          maxLength={MAX_MESSAGE_LENGTH}
          value={draft}
          disabled={conversationId === '' || loading}
          onChange={(event) => setDraft(event.target.value)}
        />
        <button
          type="submit" title="Отправить личное сообщение"
          disabled={conversationId === '' || draft.trim() === '' || sending}
        >
          <Send size={19} />
        </button>
      </form>
    </section>
  );
}
