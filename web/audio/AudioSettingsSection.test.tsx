import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { defaultAudioSettings } from './audioSettings';
import { patchSlice, resetStore } from '../core/store';
import { registerSubsystem } from '../core/registry';
import { standInSession } from '../testing/store';
import { applyAudioSettings } from './applySettings';
import type { AudioSettingsFormProps } from './AudioSettingsForm';
import { AudioSettingsSection } from './AudioSettingsSection';
import { audio } from './index';

const seen = vi.hoisted(() => ({ props: [] as unknown[] }));
vi.mock('./AudioSettingsForm', () => ({
  AudioSettingsForm: (props: unknown) => {
    seen.props.push(props);
    return null;
  },
}));

let unplug: () => void;
beforeEach(() => {
  unplug = registerSubsystem(audio);
  resetStore();
  seen.props = [];
});
afterEach(() => {
  cleanup();
  unplug();
});

it('the audio section shows the record in force, the host\'s platform and the live level, and applies here', () => {
  const settings = { ...defaultAudioSettings(), pttKey: 'F9', mode: 'ptt' };
  patchSlice('audio', { settings });
  patchSlice('host', { platform: 'android', shell: true });
  render(<AudioSettingsSection />);
  const audio = seen.props.at(-1) as AudioSettingsFormProps;
  expect(audio.settings).toBe(settings);
  expect(audio.mobile).toBe(true);
  expect(audio.apply).toBe(applyAudioSettings);
  expect(audio.liveLevel()).toBeNull();
  patchSlice('link', { session: standInSession({ microphoneLevel: () => -37 }) });
  expect(audio.liveLevel()).toBe(-37);
});
