// Routes one audio element to the output device the user chose.
import { chosenMark, listedOutput } from './deviceChoice';

export const NO_OUTPUT_CHOICE_TEXT =
  'Эта система не поддерживает выбор устройства вывода. Используйте настройки звука ОС.';

interface SinkElement {
  setSinkId?: (id: string) => Promise<void>;
}

/**
 * Ids beginning "android:" are routed by the Android host; the empty id is the default output.
 * A chosen device that the engine lists under another id is found by its mark; one not there
 * rejects with a text that names it.
 */
export async function setOutputDevice(element: HTMLMediaElement, outputId: string): Promise<void> {
  if (outputId.startsWith('android:')) return;
  const sink = element as unknown as SinkElement;
  if (typeof sink.setSinkId === 'function') {
    const id = outputId === '' ? '' : await listedOutput(outputId, chosenMark('audiooutput', outputId));
    await sink.setSinkId.call(element, id);
    return;
  }
  if (outputId !== '') throw new Error(NO_OUTPUT_CHOICE_TEXT);
}
