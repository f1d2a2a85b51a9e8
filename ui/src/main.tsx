import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import i18next from 'i18next';
import { App } from './app/App';
import { DialogQueue } from './app/dialogs';
import { KestruneService } from './app/service';
import { ServiceContext } from './app/serviceContext';
import { makeStore } from './app/store';
import { pickTransport } from './bridge/pickTransport';
import { setUpI18n } from './i18n';
import './theme/theme.css';

setUpI18n();
const store = makeStore();
const dialogs = new DialogQueue();
const service = new KestruneService({ transport: pickTransport(), store, dialogs, t: i18next.t.bind(i18next) });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Provider store={store}>
      <ServiceContext.Provider value={{ service, dialogs }}>
        <App />
      </ServiceContext.Provider>
    </Provider>
  </StrictMode>,
);
