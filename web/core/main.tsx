import { createRoot } from 'react-dom/client';
import { App } from './App';
import { coreSubsystem } from './coreSubsystem';
import { registerSubsystem } from './registry';
import { calls } from '../calls';
import { communities } from '../communities';
import { desktopSubsystem } from '../desktop';
import { screenSubsystem } from '../screen';
import './styles/index.css';

registerSubsystem(coreSubsystem);
registerSubsystem(communities);
registerSubsystem(desktopSubsystem);
registerSubsystem(calls);
registerSubsystem(screenSubsystem);

createRoot(document.getElementById('root')!).render(<App />);
