// The settings page's avatar section, given its data from the store; it loads with the page.
import { useAppState } from '../core/store';
import { reloadWorkspace } from '../core/workspace';
import { AvatarSettings } from './AvatarSettings';

/** The avatar section for the signed-in user; a change reloads the record. */
export function OwnAvatarSettings() {
  const user = useAppState((state) => state.account.bootstrap?.user);
  const token = useAppState((state) => state.account.sessionToken);
  return user ? <AvatarSettings user={user} token={token} refresh={reloadWorkspace} /> : null;
}
