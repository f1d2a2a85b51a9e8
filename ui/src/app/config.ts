// Deployment values: where Help and the error texts send people.
export const APP_NAME = 'Kestrune';
export const APP_VERSION = '4.0.0';
export const DOCUMENTATION_URL = 'https://kestrune.org/docs';
export const WEBSITE_URL = 'https://kestrune.org';
export const SUPPORT_EMAIL = 'support@kestrune.org';
