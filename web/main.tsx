// The page's entry, the composition root: the core and every subsystem plugged in, then the App.
// The core's sheet first: each subsystem's own comes after it, imported by its index.ts.
import './core/styles/index.css';
import { createRoot } from 'react-dom/client';
import { App } from './core/App';
import { coreSubsystem } from './core/coreSubsystem';
import { registerSubsystem } from './core/registry';
import { audio } from './audio';
import { calls } from './calls';
import { communities } from './communities';
import { desktopSubsystem } from './desktop';
import { messages } from './messages';
import { controlSubsystem, screenSubsystem } from './screen';

registerSubsystem(coreSubsystem);
registerSubsystem(communities);
registerSubsystem(audio);
registerSubsystem(desktopSubsystem);
registerSubsystem(calls);
registerSubsystem(messages);
registerSubsystem(controlSubsystem);
registerSubsystem(screenSubsystem);

createRoot(document.getElementById('root')!).render(<App />);
