import type { ActivityEntry } from './activity';
import { DialogFrame, DialogTitle } from './dialog/DialogFrame';
import type { User } from './protocol';

export interface ActivityDialogProps {
  activity: readonly ActivityEntry[];
  close(): void;
  clear(): void;
  /** Opens the direct conversation with the caller of an incoming-call entry. */
  openDirect(user: User): void;
}

/** The activity list; its mask does not close it, its own buttons do, and Escape as "Закрыть". */
export function ActivityDialog({ activity, close, clear, openDirect }: ActivityDialogProps) {
  return (
    <DialogFrame className="modal" onCancel={close}>
      <DialogTitle>События</DialogTitle>
      {activity.length === 0 && <p>Пока нет событий</p>}
      {activity.map((entry) => (
        <div className="activity-item" key={entry.id}>
          <span>{entry.text}</span>
          {entry.from && (
            <button
              type="button"
              onClick={() => {
                openDirect(entry.from!);
                close();
              }}
            >
              Открыть диалог
            </button>
          )}
        </div>
      ))}
      <button type="button" onClick={close}>Закрыть</button>
      <button type="button" onClick={clear}>Очистить</button>
    </DialogFrame>
  );
}
