// The share dialog's note on what follows "Начать трансляцию", in the wording of where the page
// runs: the host's slice says whether it is in the desktop host, and on which system.
import type { AppState } from '../core/store';

/** In a plain browser, whose own picker follows. */
const SHARE_NOTE = 'После выбора параметров выберите экран или окно.';
const SHARE_NOTE_ANDROID = 'Android запросит разрешение показать экран или выбранное приложение.';
/** In the desktop host, whose engine shares the whole primary screen at once, with no picker. */
const SHARE_NOTE_DESKTOP = 'После запуска будет показан весь основной экран.';

export function shareNote(state: AppState): string {
  if (state.host.platform === 'android') return SHARE_NOTE_ANDROID;
  return state.host.shell ? SHARE_NOTE_DESKTOP : SHARE_NOTE;
}
