import { MessageSquare, Phone, Users } from 'lucide-react';
import { Name } from '../core/Name';
import { entries } from '../core/registry';
import { patchSlice, useAppState } from '../core/store';
import { Avatar } from './people/Avatar';
import { requestText } from './ContactsSidebar';
import { openContactMenu } from './contactMenu';
import { sendContactRequest } from './contactActions';
import { PresenceLabel } from './people/PresenceLabel';

/** The home view's main area: friends and requests, by tab. */
export function FriendsHome() {
  const filter = useAppState((state) => state.people.friendsFilter);
  const contacts = useAppState((state) => state.account.contacts);
  const ownId = useAppState((state) => state.account.bootstrap?.user.id ?? '');
  const connection = useAppState((state) => state.link.status);
  const accepted = contacts.filter((contact) => contact.status === 'accepted');
  const pending = contacts.filter((contact) => contact.status === 'pending');
  const shown = filter === 'all' ? accepted : pending;
  return (
    <section className="friends-home">
      <div className="friends-toolbar">
        <h2>Друзья</h2>
        <button
          type="button"
          className={filter === 'all' ? 'active' : undefined}
          onClick={() => patchSlice('people', { friendsFilter: 'all' })}
        >
          Все · {accepted.length}
        </button>
        <button
          type="button"
          className={filter === 'incoming' ? 'active' : undefined}
          onClick={() => patchSlice('people', { friendsFilter: 'incoming' })}
        >
          Заявки · {pending.length}
        </button>
      </div>
      <p>Ваша команда всегда рядом. Добавьте друга по нику в поиске слева.</p>
      <div className="friend-list">
        {shown.map((contact) => {
          const request = requestText(contact, ownId);
          return (
            <div className="friend-card" key={contact.id} onContextMenu={(event) => openContactMenu(event, contact)}>
              <Avatar user={contact} />
              <div className="friend-description">
                <Name bold text={contact.username} />
                <small>{request ?? <PresenceLabel contact={contact} connection={connection} />}</small>
              </div>
              {request === null && (
                <>
                  <button
                    type="button"
                    className="friend-action"
                    title={`Написать ${contact.username}`}
                    onClick={() => entries().calls?.openDirect?.(contact)}
                  >
                    <MessageSquare size={19} />
                  </button>
                  <button
                    type="button"
                    className="friend-action"
                    title={`Позвонить ${contact.username}`}
                    onClick={() => void entries().calls?.startDirectCall?.(contact)}
                  >
                    <Phone size={19} />
                  </button>
                  <button
                    type="button"
                    className="friend-action"
                    title="Действия с другом"
                    aria-label="Действия с другом"
                    aria-haspopup="menu"
                    onClick={(event) => openContactMenu(event, contact)}
                  >
                    ⋯
                  </button>
                </>
              )}
              {request === 'Входящая заявка' && (
                <button type="button" className="primary" onClick={() => void sendContactRequest(contact.id, true)}>
                  Принять
                </button>
              )}
            </div>
          );
        })}
      </div>
      {shown.length === 0 && (
        <div className="friends-empty">
          <Users size={44} />
          <h3>{filter === 'all' ? 'Соберите свою команду' : 'Пока нет заявок'}</h3>
          <p>Друзья, звонки и игровые вечера — всё начинается с одного приглашения.</p>
        </div>
      )}
    </section>
  );
}
