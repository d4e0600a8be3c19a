// Routes one audio element to the output device the user chose.

export const NO_OUTPUT_CHOICE_TEXT =
  'Эта система не поддерживает выбор устройства вывода. Используйте настройки звука ОС.';

interface SinkElement {
  setSinkId?: (id: string) => Promise<void>;
}

/** Ids beginning "android:" are routed by the Android host; the empty id is the default output. */
export async function setOutputDevice(element: HTMLMediaElement, outputId: string): Promise<void> {
  if (outputId.startsWith('android:')) return;
  const sink = element as unknown as SinkElement;
  if (typeof sink.setSinkId === 'function') {
    await sink.setSinkId.call(element, outputId);
    return;
  }
  if (outputId !== '') throw new Error(NO_OUTPUT_CHOICE_TEXT);
}
