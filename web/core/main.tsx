import { createRoot } from 'react-dom/client';
import { App } from './App';
import { coreSubsystem } from './coreSubsystem';
import { registerSubsystem } from './registry';
import './styles/index.css';

registerSubsystem(coreSubsystem);

createRoot(document.getElementById('root')!).render(<App />);
