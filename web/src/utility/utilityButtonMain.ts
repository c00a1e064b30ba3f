import '@fontsource-variable/inter';
import './utility.css';
import { UtilityButtonApp } from './UtilityButtonApp';
import { utilityPageContainer } from './utilityPageContainer';

const container = utilityPageContainer('UtilityButtonApp');
if (container) UtilityButtonApp(container);
