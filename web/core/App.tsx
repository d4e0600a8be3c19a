import { useCallback, useEffect, useRef, useState, type FormEvent, type MouseEvent } from 'react';
import { ActivityDialog } from './ActivityDialog';
import { notifyWith, storeActivity, useToastTimer, type ActivityEntry } from './activity';
import { apiRequest, defaultServerEndpoint, errorText } from './api';
import type { AppPort, Update } from './appPort';
import { connectSession, logout as signOut, startUp } from './connect';
import { installContextMenuBlocker, shouldHandleContextMenu, type ContextMenuState } from './contextMenu';
import { handleSessionEvent } from './dispatch';
import { PageFrame } from './frame/PageFrame';
import { installFileDropGuard } from './frame/fileDropGuard';
import { inShell, invokeHost } from './host';
import type { Bootstrap, ChatMessage, Contact, Room, RoomPeer } from './records';
import { appSeams, type LocalCallState } from './seams';
import type { RealtimeSession } from './session';
import type { LatencyReport } from './sessionEvents';
import { SignIn } from './SignIn';

const WORKSPACE_KEY = 'quorvane.workspace';
const SERVER_MENU_EVENT = 'quorvane-server-menu';

function userAgentIsAndroid(): boolean {
  return navigator.userAgent.toLowerCase().includes('android');
}

function initialPlatform(): string {
  if (!inShell) return 'web';
  return userAgentIsAndroid() ? 'android' : 'unknown';
}

function storedWorkspace(): string {
  try {
    return localStorage.getItem(WORKSPACE_KEY) ?? '';
  } catch {
    return '';
  }
}

/** A state item kept together with a ref, for steps that read it after a wait. */
function useStateRef<T>(initial: T) {
  const [value, setValue] = useState<T>(initial);
  const ref = useRef<T>(initial);
  const set = useCallback((next: T) => {
    ref.current = next;
    setValue(next);
  }, []);
  return [value, ref, set] as const;
}

export function App() {
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const [platform, setPlatform] = useState<string>(initialPlatform);
  const [navigationOpen, setNavigationOpen] = useState(false);
  const [workspace, setWorkspace] = useState<string>(storedWorkspace);
  const [, setSessionToken] = useState('');
  const [loginName, setLoginName] = useState('');
  const [loginPassword, setLoginPassword] = useState('');
  const [registerMode, setRegisterMode] = useState(false);
  const [bootstrap, setBootstrap] = useState<Bootstrap | null>(null);
  const [, presenceRef, setPresence] = useStateRef('online');
  const [activity, setActivity] = useState<ActivityEntry[]>([]);
  const [activityOpen, setActivityOpen] = useState(false);
  const [, setLatency] = useState<LatencyReport>({ server: null, peers: {} });
  const [networkStatus, setNetworkStatus] = useState('Нет связи');
  const [shownTextRoomId, setShownTextRoomId] = useState('');
  const [voiceRoomId, setVoiceRoomId] = useState('');
  const [, setRoomPeers] = useState<RoomPeer[]>([]);
  const [, setShownMessages] = useState<ChatMessage[]>([]);
  const [deafened, deafenedRef, setDeafened] = useStateRef(false);
  const [directContact, setDirectContact] = useState<Bootstrap['user'] | null>(null);
  const [currentCall, currentCallRef, setCurrentCall] = useStateRef<LocalCallState | null>(null);
  const [micBusy] = useState(false);
  const [androidMicDialog, setAndroidMicDialog] = useState(false);
  const [micOn, setMicOn] = useState(false);
  const [screenStreams, setScreenStreams] = useState<Map<string, MediaStream>>(() => new Map());
  const [, setContactList] = useState<Contact[]>([]);
  const [homeView, setHomeView] = useState(false);
  const [toast, setToast] = useState('');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [operationBusy, setOperationBusy] = useState(false);
  const sessionRef = useRef<RealtimeSession | null>(null);
  const connectGeneration = useRef(0);
  const fileInputRef = useRef<HTMLInputElement | null>(null);

  const isAndroid = platform === 'android';
  const textRoom: Room | null = bootstrap?.rooms.find((room) => room.id === shownTextRoomId) ?? null;
  const textRoomTitle = textRoom?.name ?? 'Выберите канал';
  const visibleScreenPeers = Array.from(screenStreams.keys());

  // One port for the App's life: the setters of useState and the refs never change.
  const [port] = useState<AppPort>(() => {
    const self: AppPort = {
      sessionRef, presenceRef, deafenedRef, connectGeneration, currentCallRef,
      setPresence, setDeafened, setCurrentCall, setNetworkStatus, setLatency, setBootstrap,
      setContactList: (update: Update<Contact[]>) => setContactList(update),
      setRoomPeers, setShownMessages, setScreenStreams, setVoiceRoomId, setMicOn, setWorkspace,
      setActivity: (update: Update<ActivityEntry[]>) => setActivity(update),
      setToast, setSessionToken,
      notify: (text) => notifyWith(self, text),
      handleSessionEvent: (event) => handleSessionEvent(self, event),
      seams: appSeams,
    };
    return self;
  });

  // 1: the document-wide context-menu blocker.
  useEffect(() => installContextMenuBlocker(), []);
  // No file dropped outside the main area may replace the page, signed in or not.
  useEffect(() => installFileDropGuard(), []);

  // 4: the activity list is stored per account while a record is loaded.
  const userId = bootstrap?.user.id;
  useEffect(() => {
    if (userId !== undefined) storeActivity(userId, activity);
  }, [activity, userId]);

  // 5: a shown toast clears itself; a new text gets its full time.
  useToastTimer(toast, setToast);

  // 7: start-up; closing the page closes the session.
  useEffect(() => {
    void startUp(port);
    return () => {
      port.sessionRef.current?.close();
      if (inShell && userAgentIsAndroid()) void invokeHost('android_voice', { active: false }).catch(() => undefined);
    };
  }, [port]);

  // 10: the host names its platform.
  useEffect(() => {
    if (!inShell) return;
    invokeHost('platform_info').then(
      (answer) => setPlatform(typeof answer === 'string' ? answer : String(answer)),
      () => setPlatform(userAgentIsAndroid() ? 'android' : 'web'),
    );
  }, []);

  // 11: an Android host learns whether voice is active.
  const callState = currentCall?.state;
  useEffect(() => {
    if (!isAndroid) return;
    invokeHost('android_voice', { active: micOn || callState === 'active' }).catch((failure: unknown) => port.notify(errorText(failure)));
  }, [isAndroid, micOn, callState, port]);

  // 12: an Android host learns the audio output and whether a voice room is joined.
  useEffect(() => {
    if (!isAndroid) return;
    invokeHost('android_set_output', { deviceId: '', active: voiceRoomId !== '' }).catch((failure: unknown) => port.notify(errorText(failure)));
  }, [isAndroid, voiceRoomId, port]);

  const submitLogin = useCallback(async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setOperationBusy(true);
    try {
      const path = registerMode ? '/api/auth/register' : '/api/auth/login';
      let token: string;
      try {
        const answer = await apiRequest<{ token?: unknown }>(defaultServerEndpoint, path, null, {
          username: loginName, password: loginPassword,
        });
        token = typeof answer.token === 'string' ? answer.token : '';
      } catch (failure) {
        port.notify(errorText(failure));
        return;
      }
      setSessionToken(token);
      setLoginPassword('');
      await connectSession(port, defaultServerEndpoint, token, { username: loginName });
    } finally {
      setOperationBusy(false);
    }
  }, [registerMode, loginName, loginPassword, port]);

  const logout = useCallback(() => signOut(port), [port]);

  const selectWorkspace = useCallback((id: string) => {
    setWorkspace(id);
    try {
      localStorage.setItem(WORKSPACE_KEY, id);
    } catch {
      // The choice then lasts for this page only.
    }
    setShownTextRoomId('');
    setShownMessages([]);
    sessionRef.current?.unsubscribeText();
    setNavigationOpen(false);
  }, []);

  const openServerMenu = useCallback((event: MouseEvent<HTMLElement>, communityId: string) => {
    let x: number;
    let y: number;
    if (event.type === 'contextmenu') {
      if (!shouldHandleContextMenu(event)) return;
      x = event.clientX;
      y = event.clientY;
    } else {
      const box = event.currentTarget.getBoundingClientRect();
      x = box.left;
      y = box.bottom;
    }
    window.dispatchEvent(new CustomEvent(SERVER_MENU_EVENT, { detail: { id: communityId, x, y } }));
  }, []);

  if (bootstrap === null) {
    return (
      <SignIn
        loginName={loginName}
        setLoginName={setLoginName}
        loginPassword={loginPassword}
        setLoginPassword={setLoginPassword}
        registerMode={registerMode}
        setRegisterMode={setRegisterMode}
        operationBusy={operationBusy}
        submitLogin={(event) => void submitLogin(event)}
        toast={toast}
        setToast={setToast}
      />
    );
  }

  return (
    <PageFrame
      bootstrap={bootstrap}
      settingsOpen={settingsOpen}
      setSettingsOpen={setSettingsOpen}
      homeView={homeView}
      setHomeView={setHomeView}
      directContact={directContact}
      setDirectContact={setDirectContact}
      navigationOpen={navigationOpen}
      setNavigationOpen={setNavigationOpen}
      workspace={workspace}
      contextMenu={contextMenu}
      setContextMenu={setContextMenu}
      androidMicDialog={androidMicDialog}
      setAndroidMicDialog={setAndroidMicDialog}
      toast={toast}
      setToast={setToast}
      activity={activity}
      setActivityOpen={setActivityOpen}
      networkStatus={networkStatus}
      voiceRoomId={voiceRoomId}
      micOn={micOn}
      micBusy={micBusy}
      deafened={deafened}
      currentCall={currentCall}
      textRoom={textRoom}
      textRoomTitle={textRoomTitle}
      screenPanelShown={visibleScreenPeers.length > 0}
      fileInputRef={fileInputRef}
      selectWorkspace={selectWorkspace}
      openServerMenu={openServerMenu}
      handleMicToggle={() => appSeams.calls.handleMicToggle(port)}
      handleDeafenToggle={() => appSeams.calls.handleDeafenToggle(port)}
      logout={logout}
      routeFiles={(files) => appSeams.files.routeFiles(port, files)}
      handleFileInput={(event) => {
        const files = Array.from(event.target.files ?? []);
        event.target.value = '';
        if (files.length > 0) appSeams.files.routeFiles(port, files);
      }}
      openAndroidSettings={() => invokeHost('android_open_settings').catch(() => undefined)}
      regions={{
        activityDialog: activityOpen ? (
          <ActivityDialog
            activity={activity}
            close={() => setActivityOpen(false)}
            clear={() => setActivity([])}
            openDirect={(user) => appSeams.calls.openDirect(port, user)}
          />
        ) : undefined,
      }}
    />
  );
}
