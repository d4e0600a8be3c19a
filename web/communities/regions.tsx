// The people pieces in the frame's places, given their data from the store.
import { useAppState } from '../core/store';
import { reloadWorkspace } from '../core/workspace';
import { AvatarSettings } from './AvatarSettings';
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

/** The settings page's avatar section, for the signed-in user; a change reloads the record. */
export function OwnAvatarSettings() {
  const user = useAppState((state) => state.account.bootstrap?.user);
  const token = useAppState((state) => state.account.sessionToken);
  return user ? <AvatarSettings user={user} token={token} refresh={reloadWorkspace} /> : null;
}
