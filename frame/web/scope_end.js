})(typeof Module === 'object' ? Module : undefined);  // scope_start.js's function
