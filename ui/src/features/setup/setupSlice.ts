// What the set-up menu keeps beyond one opening: the last memory estimate and the spot it
// was made for, so that it survives the menu's re-renders and closing and says when the
// spot has changed since.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export interface MemoryEstimate {
  bytes: number;
  /** The payload the estimate was made for (see estimateKey). */
  key: string;
}

export interface SetupState {
  estimate: MemoryEstimate | null;
}

export const setupSlice = createSlice({
  name: 'setup',
  initialState: (): SetupState => ({ estimate: null }),
  reducers: {
    estimated(state, action: PayloadAction<MemoryEstimate>) {
      state.estimate = action.payload;
    },
  },
});

export const setupActions = setupSlice.actions;
