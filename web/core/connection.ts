// The realtime link's status as a value, and the one place that names it to the user.

export type ConnectionStatus = 'connecting' | 'online' | 'sharing' | 'offline';

const STATUS_TEXTS: Record<ConnectionStatus, string> = {
  connecting: 'Подключение…',
  online: 'В сети',
  sharing: 'Экран транслируется',
  offline: 'Нет связи',
};

export function statusText(status: ConnectionStatus): string {
  return STATUS_TEXTS[status];
}

/** The link is down or not up yet: what others do is not known. */
export function linkDown(status: ConnectionStatus): boolean {
  return status === 'offline' || status === 'connecting';
}
