// The people pieces in the frame's places, given their data from the store.
import { useAppState } from '../core/store';
import { Avatar } from './people/Avatar';
import { setPresence } from './contactActions';
import { PresencePicker } from './PresencePicker';

export function OwnPresencePicker() {
  const mode = useAppState((state) => state.account.presence);
  const busy = useAppState((state) => state.people.presenceBusy);
  return <PresencePicker mode={mode} change={(next) => void setPresence(next)} busy={busy} />;
}

export function OwnAvatar() {
  const user = useAppState((state) => state.account.bootstrap?.user);
  return user ? <Avatar user={user} /> : null;
}
