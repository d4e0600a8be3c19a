// The pins of a conversation in a dialog at the end of the page's body.
import { X } from 'lucide-react';
import { DialogFrame, DialogTitle } from '../core/dialog/DialogFrame';
import type { Pin } from '../core/protocol';
import { pinDate } from './formatting';
import { ChatImage } from './images/ChatImage';
import { mayUnpin, type RuleContext } from './menuRules';
import { shownBody } from './scope';

export interface PinsDialogProps {
  pins: readonly Pin[];
  ownCount: number;
  context: RuleContext;
  base: string;
  token: string;
  close: () => void;
  unpin: (pin: Pin) => void;
}

/** Its close button, the first of its controls, takes the focus; Escape closes it. */
export function PinsDialog({ pins, ownCount, context, base, token, close, unpin }: PinsDialogProps) {
  return (
    <DialogFrame mask="modal-mask chat-pins-mask" as="section" className="modal chat-pins" onCancel={close}>
      <header>
        <DialogTitle>Закреплённые сообщения</DialogTitle>
        <button type="button" aria-label="Закрыть закреплённые" onClick={close}><X /></button>
      </header>
      <p>{`Хранение до года. Ваши закрепления: ${ownCount} из 10 во всём приложении. Изображения хранятся только 3 дня.`}</p>
      {pins.length === 0 && <p>Здесь появятся закреплённые сообщения.</p>}
      {pins.map((pin) => (
        <article key={pin.id}>
          <b>{pin.username}</b>
          <small>{`Закрепил(а) ${pin.pinned_by_name} · до ${pinDate(pin.expires_at)}`}</small>
          <div className="message-body">{shownBody(pin)}</div>
          {pin.image_id && <ChatImage id={pin.image_id} created={pin.created_at} base={base} token={token} />}
          {mayUnpin(context, pin) && (
            <button type="button" className="outline" disabled={context.busy} onClick={() => unpin(pin)}>Открепить</button>
          )}
        </article>
      ))}
    </DialogFrame>
  );
}
