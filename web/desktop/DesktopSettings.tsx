// The desktop subsystem's part of the settings page: the update and hotkey sections and the
// start-at-login row, each kept apart so a fault in one leaves the others drawn.
import { RegionBoundary } from '../core/frame/RegionBoundary';
import { entries } from '../core/registry';
import { patchSlice, useAppState } from '../core/store';
import { AutostartRow } from './AutostartRow';
import { HotkeySettings } from './HotkeySettings';
import { UpdateSettings } from './UpdateSettings';

// A save stored new hotkeys: the bindings are built again.
const raiseHotkeyGeneration = () => patchSlice('desktop', (slice) => ({ hotkeyGeneration: slice.hotkeyGeneration + 1 }));
const setHotkeyCapture = (capturing: boolean) => patchSlice('desktop', { hotkeyCapture: capturing });

export function DesktopSettings() {
  const platform = useAppState((state) => state.host.platform);
  const inCall = useAppState((state) => state.room.voiceRoomId !== '' || (entries().calls?.hasCurrentCall?.(state) ?? false));
  const pttKey = useAppState((state) => state.audio.settings.pttKey);
  const mobile = platform === 'android';
  return (
    <>
      <RegionBoundary><UpdateSettings platform={platform} inCall={inCall} /></RegionBoundary>
      <RegionBoundary><HotkeySettings mobile={mobile} pttKey={pttKey} onSaved={raiseHotkeyGeneration} onCapture={setHotkeyCapture} /></RegionBoundary>
      <RegionBoundary><AutostartRow /></RegionBoundary>
    </>
  );
}
