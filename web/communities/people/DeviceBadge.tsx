import { Globe, Monitor, Smartphone } from 'lucide-react';
import { deviceKind } from '../../core/api';
import { deviceBadge } from './person';

export interface DeviceBadgeProps {
  device?: string;
  /** The own device: the kind comes from this client's user agent. */
  self?: boolean;
}

export function DeviceBadge({ device, self = false }: DeviceBadgeProps) {
  const badge = deviceBadge(self ? deviceKind() : device);
  if (badge === null) return null;
  return (
    <span className="device-badge" title={badge.label} aria-label={badge.label}>
      {badge.icon === 'smartphone' ? <Smartphone size={14} /> : badge.icon === 'globe' ? <Globe size={14} /> : <Monitor size={14} />}
    </span>
  );
}
