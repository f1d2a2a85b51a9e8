// Renders the whole interface against the shared mock bridge, in English.
import { render } from '@testing-library/react';
import i18next from 'i18next';
import { Provider } from 'react-redux';
import { App } from '../app/App';
import { DialogQueue } from '../app/dialogs';
import { KestruneService } from '../app/service';
import { ServiceContext } from '../app/serviceContext';
import { makeStore } from '../app/store';
import type { TransportKind } from '../bridge/transport';
import { defaultSpot, transformPostFlopStartingParams } from '../features/setup/spot';
import { setUpI18n } from '../i18n';
import { MockBridge, type Answers } from './mockBridge';

export const GIB = 1024 ** 3;

export function renderApp(answers: Answers = {}, kind: TransportKind = 'browser') {
  const i18n = setUpI18n(i18next.createInstance(), { getItem: () => 'en' }, 'en');
  const bridge = new MockBridge(
    {
      get_starting_params: transformPostFlopStartingParams(defaultSpot()),
      get_total_system_memory: 16 * GIB,
      get_hands_from_node: [],
      look_up_table_generated: true,
      ...answers,
    },
    kind,
  );
  const store = makeStore();
  const dialogs = new DialogQueue();
  const service = new KestruneService({ transport: bridge, store, dialogs, t: i18n.t.bind(i18n), eventTarget: new EventTarget() });
  const view = render(
    <Provider store={store}>
      <ServiceContext.Provider value={{ service, dialogs }}>
        <App />
      </ServiceContext.Provider>
    </Provider>,
  );
  return { ...view, bridge, store, service, dialogs, i18n };
}
