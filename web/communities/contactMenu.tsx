// The context menu of a person: message, call, copy the id and, for a friend, remove.
import type { MouseEvent } from 'react';
import { MessageSquare, Phone, Users, X } from 'lucide-react';
import { notify } from '../core/activity';
import { errorText } from '../core/api';
import { menuAnchor, type MenuItem } from '../core/contextMenu';
import type { User } from '../core/protocol';
import { entries } from '../core/registry';
import { appStore, patchSlice } from '../core/store';

export type Person = Pick<User, 'id' | 'username'> & Partial<User>;

/** The person's menu items; `isFriend` comes from the contact list, not from the record. */
export function contactMenuItems(person: Person, isFriend: boolean): MenuItem[] {
  const items: MenuItem[] = [
    {
      label: 'Написать сообщение', icon: <MessageSquare size={16} />, disabled: !isFriend,
      action: () => entries().calls?.openDirect?.(person as User),
    },
    {
      label: 'Позвонить', icon: <Phone size={16} />, disabled: !isFriend,
      action: () => void entries().calls?.startDirectCall?.(person as User),
    },
    { separator: true },
    {
      label: 'Копировать ID пользователя', icon: <Users size={16} />,
      action: () => {
        Promise.resolve()
          .then(() => navigator.clipboard.writeText(person.id))
          .catch((failure: unknown) => notify(errorText(failure)));
      },
    },
  ];
  if (isFriend) {
    items.push({ separator: true }, {
      label: 'Удалить из друзей', icon: <X size={16} />, danger: true,
      action: () => patchSlice('people', { removeFriendTarget: person.id }),
    });
  }
  return items;
}

/** Opens the menu at the pointer for a right click, below the element for a click on "⋯". */
export function openContactMenu(event: MouseEvent<HTMLElement>, person: Person): void {
  const anchor = menuAnchor(event);
  if (!anchor) return;
  const isFriend = appStore.getState().account.contacts
    .some((contact) => contact.id === person.id && contact.status === 'accepted');
  patchSlice('ui', { contextMenu: { ...anchor, title: person.username, items: contactMenuItems(person, isFriend) } });
}
