import { mountUtilityPage } from './mountUtilityPage';
import { UtilityButtonApp } from './UtilityButtonApp';

mountUtilityPage('UtilityButtonApp', UtilityButtonApp);
