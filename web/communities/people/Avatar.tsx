import { useState } from 'react';
import { defaultServerEndpoint } from '../../core/api';
import type { User } from '../../core/protocol';
import { avatarAddress, initialOf } from './person';

export interface AvatarProps {
  user: Pick<User, 'id' | 'username' | 'avatar_version'>;
  className?: string;
}

/** The user's picture, or the name's initial when there is none or it failed to load. */
export function Avatar({ user, className = 'avatar' }: AvatarProps) {
  // A picture that failed is not asked for again until the version changes.
  const [failedVersion, setFailedVersion] = useState('');
  const address = avatarAddress(defaultServerEndpoint, user);
  const showPicture = address !== null && user.avatar_version !== failedVersion;
  return (
    <div className={className}>
      {showPicture
        ? <img src={address} alt="" onError={() => setFailedVersion(user.avatar_version ?? '')} />
        : initialOf(user.username)}
    </div>
  );
}
