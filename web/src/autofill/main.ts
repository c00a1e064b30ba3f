// The shipped engine: one script the credential view injects into every
// document of its own script world.
import { installAutofillEngine } from './engine';

installAutofillEngine(window);
