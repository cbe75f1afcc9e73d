'use strict';
document.getElementById('status').textContent = 'Tarvo is starting';
