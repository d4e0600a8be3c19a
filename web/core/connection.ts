// The realtime link's status as a value, and the one place that names it to the user.

/** `replaced`: the account signed in on another page, and this link never comes back. */
export type ConnectionStatus = 'connecting' | 'online' | 'sharing' | 'offline' | 'replaced';

const STATUS_TEXTS: Record<ConnectionStatus, string> = {
  connecting: 'Подключение…',
  online: 'В сети',
  sharing: 'Экран транслируется',
  offline: 'Нет связи',
  replaced: 'На другом устройстве',
};

const STATUSES = Object.keys(STATUS_TEXTS) as ConnectionStatus[];

export function statusText(status: ConnectionStatus): string {
  return STATUS_TEXTS[status];
}

/** The status shown as this text; an unknown text counts as no link. */
export function statusOfText(text: string): ConnectionStatus {
  return STATUSES.find((status) => STATUS_TEXTS[status] === text) ?? 'offline';
}

/** The link is down or not up yet: what others do is not known. */
export function linkDown(status: ConnectionStatus): boolean {
  return status !== 'online' && status !== 'sharing';
}

/** The link is down and the session is trying again. */
export function reconnecting(status: ConnectionStatus): boolean {
  return status === 'offline' || status === 'connecting';
}
