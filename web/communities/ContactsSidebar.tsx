import { UserPlus } from 'lucide-react';
import { Name } from '../core/Name';
import type { Contact } from '../core/protocol';
import { entries } from '../core/registry';
import { patchSlice, useAppState } from '../core/store';
import { Avatar } from './people/Avatar';
import { openContactMenu } from './contactMenu';
import { searchUsers, sendContactRequest } from './contactActions';
import { PresenceLabel } from './people/PresenceLabel';

/** "Заявка отправлена" or "Входящая заявка" for a pending contact, null for a friend. */
export function requestText(contact: Contact, ownId: string): string | null {
  if (contact.status === 'accepted') return null;
  return contact.requested_by === ownId ? 'Заявка отправлена' : 'Входящая заявка';
}

/** The home view's sidebar: the user search and the contact list. */
export function ContactsSidebar() {
  const searchText = useAppState((state) => state.people.searchText);
  const results = useAppState((state) => state.people.searchResults);
  const flash = useAppState((state) => state.people.acceptedFlash);
  const contacts = useAppState((state) => state.account.contacts);
  const ownId = useAppState((state) => state.account.bootstrap?.user.id ?? '');
  const connection = useAppState((state) => state.link.status);
  return (
    <>
      <div className="section-label">ПОИСК ПОЛЬЗОВАТЕЛЯ</div>
      <div className="find">
        <input
          placeholder="Ник друга"
          value={searchText}
          onChange={(event) => patchSlice('people', { searchText: event.target.value })}
          onKeyDown={(event) => { if (event.key === 'Enter') void searchUsers(); }}
        />
        <button type="button" title="Найти пользователя" aria-label="Найти пользователя" onClick={() => void searchUsers()}>
          <UserPlus size={18} />
        </button>
      </div>
      {results.map((user) => (
        <div className="contact-row" key={user.id}>
          <Name text={user.username} />
          <button type="button" onClick={() => void sendContactRequest(user.id, false)}>Добавить</button>
        </div>
      ))}
      <div className="section-label">КОНТАКТЫ</div>
      {contacts.map((contact) => {
        const request = requestText(contact, ownId);
        return (
          <div className="contact-row" key={contact.id} onContextMenu={(event) => openContactMenu(event, contact)}>
            <button
              type="button"
              className="dm-contact"
              aria-label={`Открыть чат с ${contact.username}`}
              disabled={contact.status !== 'accepted'}
              onClick={() => entries().calls?.openDirect?.(contact)}
            >
              <Avatar user={contact} />
              <span className="contact-detail">
                <Name className="contact-name" text={contact.username} />
                <span className="contact-status">
                  {request ?? <PresenceLabel contact={contact} connection={connection} />}
                </span>
              </span>
            </button>
            {flash === contact.id && <span className="accepted-flash" title="Заявка принята">✓</span>}
            {request === 'Входящая заявка' && (
              <button type="button" className="contact-accept" onClick={() => void sendContactRequest(contact.id, true)}>
                Принять
              </button>
            )}
          </div>
        );
      })}
    </>
  );
}
