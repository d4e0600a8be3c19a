import type { ConnectionStatus } from '../../core/connection';
import { useEffect, useState } from 'react';
import type { Contact } from '../../core/protocol';
import { presenceView } from './person';

export interface PresenceLabelProps {
  contact: Partial<Pick<Contact, 'presence' | 'last_seen'>>;
  /** The page's connection status. */
  connection?: ConnectionStatus;
}

const AGE_TICK_MS = 60_000;

/** A contact's presence, or how long ago it was last seen; renders again every minute. */
export function PresenceLabel({ contact, connection = 'online' }: PresenceLabelProps) {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((tick) => tick + 1), AGE_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  // Every render reads the clock, so a change of presence shows its age at once.
  // eslint-disable-next-line react-hooks/purity
  const view = presenceView(contact, connection, Date.now());
  return (
    <span className={`presence-label presence-${view.state}`} title={view.title}>
      <i />
      {view.text}
    </span>
  );
}
