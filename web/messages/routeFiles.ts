// Where pasted and dropped files go: one picture into the open conversation, one other file to
// the send-file offer, more than one nowhere. (A picked file is always offered.)
import { notify } from '../core/activity';
import { entries } from '../core/registry';
import { isChatPicture } from './images/prepare';
import { routePicture } from './images/routePicture';

export const ONE_FILE_AT_A_TIME = 'Отправляйте по одному файлу';

export function routeFiles(files: File[]): void {
  if (files.length === 0) return;
  if (files.length > 1) {
    notify(ONE_FILE_AT_A_TIME);
    return;
  }
  const [file] = files as [File];
  if (isChatPicture(file)) void routePicture(file);
  else entries().files?.offerFile?.(file);
}
