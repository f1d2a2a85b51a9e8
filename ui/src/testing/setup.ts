import { afterEach } from 'vitest';
import { cleanup, configure } from '@testing-library/react';

// Whole-interface renders (set-up menu over the solution browser) take seconds on a
// busy shared machine; waiting longer only delays a failure, it never hides one.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => cleanup());
