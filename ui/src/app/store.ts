import { combineReducers, configureStore } from '@reduxjs/toolkit';
import { browserSlice } from '../features/browser/browserSlice';
import { reportsSlice } from '../features/reports/reportsSlice';
import { setupSlice } from '../features/setup/setupSlice';
import { solverSlice } from './solverSlice';

const rootReducer = combineReducers({ solver: solverSlice.reducer, browser: browserSlice.reducer, setup: setupSlice.reducer, reports: reportsSlice.reducer });
export type RootState = ReturnType<typeof rootReducer>;

/**
 * A new store; tests pass the state they start from. Node records and ranges are
 * large, so the development-only serializability and immutability walks are off.
 */
export function makeStore(preloadedState?: Partial<RootState>) {
  return configureStore({
    reducer: rootReducer,
    preloadedState: preloadedState as RootState | undefined,
    middleware: (getDefault) => getDefault({ serializableCheck: false, immutableCheck: false }),
  });
}

export type AppStore = ReturnType<typeof makeStore>;
export type AppDispatch = AppStore['dispatch'];
