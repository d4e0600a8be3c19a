import '../sheet';
import { useState, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { Copy, Pin, Trash2 } from 'lucide-react';
import { SignIn } from '../../core/SignIn';
import { registerSubsystem } from '../../core/registry';
import { FrameHarness, voiceButtons, type FrameFixtureState, type FrameRegions } from '../frame';
import { panelOwners, panelRegions } from '../panels';
import { installPanelServer } from '../panelServer';

/* The page of the frame's browser tests and screenshots, built at test time only:
   ?view=signin or ?view=frame, with &state= (JSON of fixture state) and &extra= test regions
   and panel screens (chat, controls, image, voice, connection, friends, direct, screen,
   fullscreen, control-banner, share-banner, invitation, screen-panel, community, settings,
   update, share-dialog, send-file). */

const params = new URLSearchParams(window.location.search);
const state = JSON.parse(params.get('state') ?? '{}') as Partial<FrameFixtureState> & { menu?: [number, number] };
const extras = new Set((params.get('extra') ?? '').split(',').filter(Boolean));

function SignInPage() {
  const [loginName, setLoginName] = useState('');
  const [loginPassword, setLoginPassword] = useState('');
  const [registerMode, setRegisterMode] = useState(false);
  const [toast, setToast] = useState(params.get('toast') ?? '');
  return (
    <SignIn
      loginName={loginName} setLoginName={setLoginName}
      loginPassword={loginPassword} setLoginPassword={setLoginPassword}
      registerMode={registerMode} setRegisterMode={setRegisterMode}
      operationBusy={false} notice="" submitLogin={(event) => event.preventDefault()}
      toast={toast} setToast={setToast}
    />
  );
}

/** Markup of other owners' regions, only where a test needs a box to measure. */
function testRegions(): FrameRegions {
  const regions: FrameRegions = {};
  const dialog = (body: ReactNode) => (
    <div className="modal-mask" data-test="mask">
      <div className="modal">
        <h3>Проверка</h3>
        {body}
        <div className="modal-actions"><button type="button" className="primary" data-test="last">Готово</button></div>
      </div>
    </div>
  );
  if (extras.has('dialog')) regions.incomingFileDialog = dialog(<p>Короткий диалог.</p>);
  if (extras.has('tall')) {
    regions.incomingFileDialog = dialog(
      Array.from({ length: 30 }, (_, index) => <p key={index}>Строка длинного диалога номер {index + 1}.</p>),
    );
  }
  return regions;
}

function FramePage() {
  const menu = state.menu;
  const initial: Partial<FrameFixtureState> = { ...state };
  if (menu !== undefined) {
    initial.contextMenu = {
      x: menu[0], y: menu[1], title: 'общий',
      items: [
        { label: 'Копировать', icon: <Copy size={16} />, action: () => {} },
        { label: 'Закрепить', icon: <Pin size={16} />, action: () => {}, checked: true },
        { separator: true },
        { label: 'Удалить', icon: <Trash2 size={16} />, action: () => {}, danger: true },
      ],
    };
  }
  return <FrameHarness initial={initial} regions={{ ...testRegions(), ...panelRegions(extras) }} />;
}

installPanelServer();
registerSubsystem(panelOwners);
registerSubsystem(voiceButtons);

createRoot(document.getElementById('root')!).render(params.get('view') === 'signin' ? <SignInPage /> : <FramePage />);
