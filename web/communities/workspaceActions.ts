// The navigation's dialog requests: create, join, group call, leave or delete a call.
import { accountRequest } from './accountRequest';
import { notify } from '../core/activity';
import { errorText, pathId } from '../core/api';
import { selectWorkspace } from '../core/navigation';
import type { CallInfo } from '../core/protocol';
import { appStore, patchSlice } from '../core/store';
import { reloadWorkspace } from '../core/workspace';
import { addCallLabel, readCallLabels } from './callLabels';
import { UNNAMED_CALL } from './callNames';
import type { DialogMode } from './workspaceNavSlice';

export const MAX_CALL_CONTACTS = 11;

const nav = () => appStore.getState().workspaceNav;
const ownId = () => appStore.getState().account.bootstrap?.user.id ?? '';
const post = (path: string, body: unknown) => accountRequest<{ id?: unknown }>(path, body);

/** The navigation's `select`: the workspace, out of the home view. */
export function selectFromNav(id: string): void {
  selectWorkspace(id);
  patchSlice('ui', { homeView: false });
}

export function openDialog(mode: Exclude<DialogMode, 'manage'>): void {
  patchSlice('workspaceNav', (slice) => ({
    dialogMode: mode, dialogSerial: slice.dialogSerial + 1, nameText: '', inviteCode: '', errorText: '',
    callParticipants: [], confirmation: null,
  }));
}

export function closeDialog(): void {
  patchSlice('workspaceNav', (slice) => ({ dialogMode: null, dialogSerial: slice.dialogSerial + 1 }));
}

export function tickContact(id: string, ticked: boolean): void {
  patchSlice('workspaceNav', (slice) => {
    if (!ticked) return { callParticipants: slice.callParticipants.filter((known) => known !== id) };
    if (slice.callParticipants.includes(id) || slice.callParticipants.length >= MAX_CALL_CONTACTS) return {};
    return { callParticipants: [...slice.callParticipants, id] };
  });
}

/**
 * The frame of every dialog request. Its outcome lands only in the dialog it started from:
 * once that dialog is closed or replaced, a failure goes to the notice instead.
 */
export async function runBusy(action: (own: () => boolean) => Promise<void>): Promise<void> {
  const serial = nav().dialogSerial;
  const own = () => nav().dialogSerial === serial;
  patchSlice('workspaceNav', { busy: true, errorText: '' });
  try {
    await action(own);
  } catch (failure) {
    if (own()) patchSlice('workspaceNav', { errorText: errorText(failure) });
    else notify(errorText(failure));
  } finally {
    patchSlice('workspaceNav', { busy: false });
  }
}

function answerId(answer: { id?: unknown }): string {
  if (typeof answer.id !== 'string' || answer.id === '') throw new Error('Некорректный ответ сервера');
  return answer.id;
}

/**
 * After an accepted request the new workspace is selected and its dialog closed before the
 * reload, so a failed reload cannot lead to a second request; the reload's failure is a notice.
 */
async function settle(workspace: string, own: () => boolean): Promise<void> {
  selectFromNav(workspace);
  if (own()) closeDialog();
  try {
    await reloadWorkspace();
  } catch (failure) {
    notify(errorText(failure));
  }
}

export function createCommunity(): Promise<void> {
  const name = nav().nameText;
  return runBusy(async (own) => settle(answerId(await post('/api/communities', { name })), own));
}

export function joinCommunity(): Promise<void> {
  const code = nav().inviteCode.trim();
  return runBusy(async (own) => settle(answerId(await post('/api/communities/join', { code })), own));
}

export function createGroupCall(): Promise<void> {
  const { callParticipants, nameText } = nav();
  const userId = ownId();
  return runBusy(async (own) => {
    const id = answerId(await post('/api/calls', { participantIds: callParticipants }));
    const label = nameText.trim() === '' ? UNNAMED_CALL : nameText.trim();
    const labels = await addCallLabel(userId, id, label);
    if (ownId() === userId) patchSlice('workspaceNav', { labelsUser: userId, callLabels: labels });
    await settle(`call:${id}`, own);
  });
}

/** Asks before leaving or deleting the call selected now; keeps the dialog's inputs and error line. */
export function manageCall(call: CallInfo): void {
  const owner = call.owner_id === ownId();
  const path = `/api/calls/${pathId(call.id)}/${owner ? 'delete' : 'leave'}`;
  patchSlice('workspaceNav', (slice) => ({
    dialogMode: 'manage' as const,
    dialogSerial: slice.dialogSerial + 1,
    confirmation: {
      text: owner ? 'Удалить групповой звонок для всех участников?' : 'Покинуть групповой звонок?',
      run: () => runBusy(async (own) => {
        await post(path, {});
        if (own()) patchSlice('workspaceNav', { confirmation: null });
        await settle('', own);
      }),
    },
  }));
}

/** Reads the user's labels; the answer applies only while that user is still signed in. */
export async function loadCallLabels(userId: string): Promise<void> {
  const stored = await readCallLabels(userId);
  if (ownId() !== userId) return;
  patchSlice('workspaceNav', (slice) => ({
    labelsUser: userId,
    callLabels: slice.labelsUser === userId ? { ...stored, ...slice.callLabels } : stored,
  }));
}
