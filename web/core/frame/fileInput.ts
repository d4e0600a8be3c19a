// The main area's one hidden file input: the file buttons of the bottom controls and of the
// conversation panel open it; its file is offered to the chosen peer, whatever its type.
import { createRef } from 'react';

export const fileInputRef = createRef<HTMLInputElement>();

export function openFilePicker(): void {
  fileInputRef.current?.click();
}
