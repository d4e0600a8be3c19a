// The settings page's audio section: the form over the record in force, applied here.
import { entries } from '../core/registry';
import { appStore, useAppState } from '../core/store';
import { applyAudioSettings } from './applySettings';
import { AudioSettingsForm } from './AudioSettingsForm';

const liveLevel = (): number | null => entries().media?.mediaOf?.(appStore.getState().link.session)?.microphoneLevel() ?? null;

export function AudioSettingsSection() {
  const settings = useAppState((state) => state.audio.settings);
  const mobile = useAppState((state) => state.host.platform === 'android');
  return <AudioSettingsForm settings={settings} apply={applyAudioSettings} mobile={mobile} liveLevel={liveLevel} />;
}
