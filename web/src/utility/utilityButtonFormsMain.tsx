import { mountUtilityPage } from './mountUtilityPage';
import { UtilityButtonFormsApp } from './UtilityButtonFormsApp';

mountUtilityPage('UtilityButtonFormsApp', UtilityButtonFormsApp);
