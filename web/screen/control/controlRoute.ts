// The "control." messages of the peers' data channels, each checked by its guard and handed to
// remote control's handlers; a closed channel or a dropped peer ends any control of it.
import { anyFields, type ChannelRoute, type PeerMessageGuards, type PeerMessageOf } from '../../core/channelRoute';
import type { ControlEvent, ControlInput } from './controlSlice';

declare module '../../core/channelRoute' {
  interface PeerMessages {
    'control.request': Record<never, never>;
    'control.granted': { session: string };
    'control.denied': Record<never, never>;
    'control.revoked': Record<never, never>;
    'control.input': { session: string; event: ControlInput };
  }
}

type ControlKind = 'control.request' | 'control.granted' | 'control.denied' | 'control.revoked' | 'control.input';

function isInput(value: unknown): value is ControlInput {
  return typeof value === 'object' && value !== null && typeof (value as { kind?: unknown }).kind === 'string';
}

const controlGuards: PeerMessageGuards<ControlKind> = {
  'control.request': anyFields,
  'control.granted': (message): message is PeerMessageOf<'control.granted'> => typeof message.session === 'string',
  'control.denied': anyFields,
  'control.revoked': anyFields,
  'control.input': (message): message is PeerMessageOf<'control.input'> => typeof message.session === 'string' && isInput(message.event),
};

/** The route's maker, which hands the control events to `handle`. */
export function controlRoute(handle: (event: ControlEvent) => void) {
  return (): ChannelRoute<ControlKind> => {
    const revoked = (from: string) => handle({ type: 'control.revoked', from });
    return {
      guards: controlGuards,
      receive: (from, message) => {
        switch (message.kind) {
          case 'control.request':
            handle({ type: 'control.request', from });
            return;
          case 'control.granted':
            handle({ type: 'control.granted', from, session: message.session });
            return;
          case 'control.denied':
            handle({ type: 'control.denied', from });
            return;
          case 'control.revoked':
            revoked(from);
            return;
          case 'control.input':
            handle({ type: 'control.input', from, session: message.session, event: message.event });
        }
      },
      channelClosed: revoked,
      peerDropped: revoked,
    };
  };
}
