// The main area's one hidden file input: the file buttons of the bottom controls and of the
// conversation panel open it; its files go to the file routing.
import { createRef } from 'react';

export const fileInputRef = createRef<HTMLInputElement>();

export function openFilePicker(): void {
  fileInputRef.current?.click();
}
