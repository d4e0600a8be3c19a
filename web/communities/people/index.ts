// How a person shows, for every subsystem that shows people: the avatar, the presence label,
// the device badge and the name's initial.
import './people.css';
export { Avatar } from './Avatar';
export { DeviceBadge } from './DeviceBadge';
export { PresenceLabel } from './PresenceLabel';
export { initialOf } from './person';
